/* A host of the installed forming library, built against it as a user's host is (CMake's
 * find_package(plovar CONFIG) or pkg-config): in the directory given, which holds "solver.tmp"
 * in the input layout, it calls PLOVAR with log slot 0, reads the forming stress and force
 * back from the output layout, and asks PLOVARFLOW for the flow stress of law 200 with the
 * coefficients of the drawing example at a rate, strain and temperature. It prints
 *   PLOVAR returned <value>
 *   res1 <forming stress> res2 <forming force>
 *   PLOVARFLOW returned <value> sigma <flow stress>
 * with the reals in %.17g, so that a caller can compare them bit for bit. */
#include <plovar.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* The output layout ends with the forming stress and the forming force. */
static int read_results(double* res1, double* res2) {
  FILE* file = fopen("solver.tmp", "rb");
  if (file == NULL) return 0;
  double results[2];
  int read = fseek(file, -(long)sizeof results, SEEK_END) == 0 &&
             fread(results, sizeof results[0], 2, file) == 2;
  fclose(file);
  *res1 = results[0];
  *res2 = results[1];
  return read;
}

int main(int argc, char** argv) {
  if (argc != 2 || chdir(argv[1]) != 0) {
    fprintf(stderr, "usage: host DIRECTORY (holding solver.tmp in the input layout)\n");
    return 2;
  }
  const int32_t slot = 0;
  printf("PLOVAR returned %d\n", (int)PLOVAR(&slot));
  double res1 = 0.0, res2 = 0.0;
  if (!read_results(&res1, &res2)) {
    fprintf(stderr, "host: solver.tmp cannot be read back\n");
    return 1;
  }
  printf("res1 %.17g res2 %.17g\n", res1, res2);

  const int32_t law = 200;
  const double cf[7] = {500.0, 0.0, 0.0, 20.0, 0.15, 0.0, 0.0};
  const double rate = 10.0, strain = 0.3, temp = 20.0;
  double sigma = -1.0;
  const int32_t known = PLOVARFLOW(&law, cf, &rate, &strain, &temp, &sigma);
  printf("PLOVARFLOW returned %d sigma %.17g\n", (int)known, sigma);
  return 0;
}
