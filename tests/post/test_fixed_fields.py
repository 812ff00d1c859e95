"""Ew.d writing (used to build run files in the tests) and the reading of fixed fields."""
import unittest

from post.fixed_fields import format_e, parse_int, parse_real, split_fields


class WriteE(unittest.TestCase):
    def test_table_of_fields(self):
        cases = [  # value, width, digits, field
            (1.5, 13, 6, " 0.150000E+01"),
            (-1.5, 13, 6, "-0.150000E+01"),
            (0.0, 13, 6, " 0.000000E+00"),
            (0.003, 13, 6, " 0.300000E-02"),
            (-0.5, 12, 6, "-.500000E+00"),
            (0.25, 12, 6, "0.250000E+00"),
            (999999.95, 13, 6, " 0.100000E+07"),
            (1e120, 13, 6, "*************"),
        ]
        for value, width, digits, field in cases:
            with self.subTest(value=value, width=width):
                self.assertEqual(format_e(value, width, digits), field)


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
