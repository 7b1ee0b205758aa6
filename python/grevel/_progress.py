"""Progress of a layout run: a caller's function, or a bar."""

import shutil
import sys
import time

from . import _grevel


class _TextBar:
    """The command's progress line, redrawn in place on a terminal."""

    def __init__(self, stream):
        self._stream = stream
        # Each stretch of the wait (a trial run that chooses delta, the run itself) ends at
        # its last step, and the next one counts its time and estimate from its own start.
        self._start = None
        self._last = 0.0
        self._width = 79
        self._shown = False
        # The calls of the stretch, and whether its step went back: a run that repeats
        # iterations then shows how many it has run, as the command's bar does.
        self._calls = 0
        self._step = 0
        self._stepped_back = False

    def __call__(self, step, total, comment):
        now = time.monotonic()
        if self._start is None:
            self._start = now
        self._stepped_back |= self._calls > 0 and step < self._step
        self._calls += 1
        self._step = step
        if now - self._last < 0.1 and step < total:
            return
        self._last = now
        self._width = shutil.get_terminal_size((80, 24)).columns - 1
        # A trial's title leads the line, as on the command's bar, where a comment would be
        # the first to give way.
        title = ""
        if comment.startswith(_grevel.trial_title_start):
            title, comment = comment, ""
        made = self._calls if self._stepped_back else 0
        line = _grevel.progress_line(step, total, now - self._start, comment, self._width,
                                     title, made)
        # Padded with blanks rather than cleared with an escape, which notebooks do not take.
        self._stream.write("\r" + line.ljust(self._width))
        self._stream.flush()
        self._shown = True
        if step >= total:
            self.close()

    def close(self):
        # The next stretch draws at once.
        self._start = None
        self._last = 0.0
        self._calls = 0
        self._stepped_back = False
        if self._shown:
            self._stream.write("\r" + " " * self._width + "\r")
            self._stream.flush()
            self._shown = False


class _TqdmBar:
    """A tqdm bar, which also draws itself in Jupyter."""

    def __init__(self, tqdm):
        self._tqdm = tqdm
        self._bar = None

    def __call__(self, step, total, comment):
        if self._bar is None:
            self._bar = self._tqdm(total=total, unit="it", leave=False)
        self._bar.update(step - self._bar.n)
        self._bar.set_postfix_str(comment, refresh=False)
        if step >= total:
            self.close()

    def close(self):
        if self._bar is not None:
            self._bar.close()
            self._bar = None


def _in_notebook():
    shell = sys.modules.get("IPython")
    ipython = getattr(shell, "get_ipython", lambda: None)() if shell else None
    return ipython is not None and type(ipython).__name__ == "ZMQInteractiveShell"


def bar():
    """A progress bar where one can be shown: tqdm's when it is installed (in Jupyter too),
    else a line on a terminal's standard error; None where neither can be seen."""
    try:
        from tqdm.auto import tqdm
        return _TqdmBar(tqdm)
    except ImportError:
        pass
    stream = sys.stderr
    if _in_notebook() or (stream is not None and stream.isatty()):
        return _TextBar(stream)
    return None


def reporter(progress):
    """What a run reports to: None, the caller's function, or a bar for True."""
    if progress is None or progress is False:
        return None
    if progress is True:
        return bar()
    if not callable(progress):
        raise ValueError("progress is a function of (iteration, total, comment), or True")
    return progress
