import sys

from drawing.cli import main

sys.exit(main())
