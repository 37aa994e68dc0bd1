"""Runs a command with its standard error on a pseudo-terminal, as a user's shell would, for the
tests of what the tool draws only there (progress bars)."""
import os
import pty
import subprocess


def run_with_terminal_stderr(args, **kwargs):
    """Returns the finished process and every byte it wrote to standard error."""
    master, slave = pty.openpty()
    try:
        done = subprocess.run(args, stderr=slave, **kwargs)
        os.close(slave)
        slave = -1
        seen = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal is closed and drained
                break
            if not chunk:
                break
            seen += chunk
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)
    return done, seen
