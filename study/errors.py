"""The error type of the study package, in a module of its own so that the runner and its
executors (local, Slurm) import it without importing each other."""


class StudyError(Exception):
    """A study that cannot run as asked; the message names the file and the item."""
