"""Command line of the study package (see the package's description)."""
import argparse
import sys

from study import worker


def _worker(args):
    try:
        record = worker.run_index(args.directory, args.index)
    except worker.WorkerError as error:
        print(f"study worker: {error}", file=sys.stderr)
        return 2
    print(f"case {record['hash']}: {record['status']} {record['message']}".rstrip())
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m study",
                                     description="Parameter studies of kestriva and drawing.")
    commands = parser.add_subparsers(dest="command", required=True)
    work = commands.add_parser("worker", help="run case INDEX of the queue of a study "
                               "directory (the executors call this)")
    work.add_argument("directory")
    work.add_argument("index", type=int)
    work.set_defaults(run=_worker)
    args = parser.parse_args(argv)
    return args.run(args)
