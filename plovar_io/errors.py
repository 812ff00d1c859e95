"""The error of a forming-library call that did not end normally."""


class PlovarError(RuntimeError):
    """A call that did not end normally: the library's message and the exit status."""

    def __init__(self, message: str, returncode: int, stdout: str = "", stderr: str = ""):
        super().__init__(message)
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
