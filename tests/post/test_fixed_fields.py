"""Ew.d writing as the programs write it (used to build run files in the tests) and the reading
of fixed fields."""
import math
import unittest

from post.fixed_fields import format_e, parse_int, parse_real, split_fields


class WriteE(unittest.TestCase):
    def test_table_of_fields(self):
        # The Ew.d rows of the programs' own formatting test (tests/common), field for field.
        inf = math.inf
        cases = [  # value, width, digits, field
            (1.5, 13, 6, " 0.150000E+01"),
            (-1.5, 13, 6, "-0.150000E+01"),
            (0.0012345, 12, 5, " 0.12345E-02"),
            (0.0, 12, 5, " 0.00000E+00"),
            (0.0, 13, 6, " 0.000000E+00"),
            (-0.0, 13, 6, " 0.000000E+00"),
            (0.003, 13, 6, " 0.300000E-02"),
            (0.5, 12, 6, "0.500000E+00"),
            (-0.5, 12, 6, "-.500000E+00"),
            (-0.5, 13, 6, "-0.500000E+00"),
            (1.5, 11, 6, ".150000E+01"),
            (1.5, 10, 6, "**********"),
            (-1.5, 11, 6, "***********"),
            (0.9999996, 13, 6, " 0.100000E+01"),
            (0.9999994, 13, 6, " 0.999999E+00"),
            (999999.95, 13, 6, " 0.100000E+07"),
            (99.5, 9, 2, " 0.10E+03"),
            (0.125, 9, 2, " 0.12E+00"),
            (0.375, 9, 2, " 0.38E+00"),
            (2.675, 10, 3, " 0.267E+01"),
            (123456789.0, 13, 6, " 0.123457E+09"),
            (1e-100, 13, 6, " 0.100000E-99"),
            (1e+100, 13, 6, " 0.100000+101"),
            (-1e+100, 13, 6, "-0.100000+101"),
            (-1e+100, 12, 6, "-.100000+101"),
            (1e-101, 13, 6, " 0.100000-100"),
            (4.9406564584124654e-324, 13, 6, " 0.494066-323"),
            (1.7976931348623157e308, 12, 5, " 0.17977+309"),
            (inf, 13, 6, "     Infinity"),
            (-inf, 5, 2, " -Inf"),
            (math.nan, 12, 5, "         NaN"),
        ]
        for value, width, digits, field in cases:
            with self.subTest(value=value, width=width):
                self.assertEqual(format_e(value, width, digits), field)

    def test_written_fields_read_back(self):
        for value in (1.5, -0.003, 1e100, -1e-101, 123456789.0):
            with self.subTest(value=value):
                self.assertEqual(parse_real(format_e(value, 13, 6)), float(f"{value:.5e}"))


class ReadFields(unittest.TestCase):
    def test_reals(self):
        cases = [(" 0.150000E+01", 1.5), ("-.500000E+00", -0.5), ("0.123456+100", 0.123456e100),
                 ("*************", None), ("    ", None), ("-0.300000E-02", -0.003)]
        for text, value in cases:
            with self.subTest(text=text):
                self.assertEqual(parse_real(text), value)

    def test_integers_and_overflow(self):
        self.assertEqual(parse_int("  12"), 12)
        self.assertIsNone(parse_int("****"))
        with self.assertRaises(ValueError):
            parse_real("0.1x")

    def test_node_line_of_the_grid_file(self):
        # Node 7 at x = 0.25, y = 0.003 with code 12.
        line = "    7  0.250000E+00  0.300000E-02  12"
        number, x, y, code = split_fields(line, [5, 14, 14, 4])
        self.assertEqual((parse_int(number), parse_real(x), parse_real(y), parse_int(code)),
                         (7, 0.25, 0.003, 12))


if __name__ == "__main__":
    unittest.main()
