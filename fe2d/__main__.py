import sys

from fe2d.cli import run

sys.exit(run(sys.argv[1:], [sys.executable, "-m", "fe2d"]))
