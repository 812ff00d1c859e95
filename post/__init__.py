"""Post-processing of the indentation and forming runs: curves, Oliver-Pharr hardness and
modulus, plots and ParaView files.  Run as ``python3 -m post indentation RUN_DIR`` or
``python3 -m post plovar INPUT_SOLVER_TMP OUTPUT_SOLVER_TMP``."""
