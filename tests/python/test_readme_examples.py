"""The Python examples in the README run and show what they say."""

import contextlib
import io
import pathlib
import re

import numpy as np

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def python_section_examples():
    text = README.read_text()
    section = text.split("## From Python", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_the_readme_examples_run_in_order():
    examples = python_section_examples()
    assert len(examples) == 2
    scope, printed = {}, io.StringIO()
    with contextlib.redirect_stdout(printed):
        for example in examples:
            exec(compile(example, str(README), "exec"), scope)
    swept, stereo = scope["swept"], scope["stereo"]
    assert swept.shape == stereo.shape == (96000, 2) and np.all(np.isfinite(swept))
    # The sweep rings: louder than the noise where the cutoff passes.
    assert np.max(np.abs(swept)) > np.max(np.abs(stereo))
    # Each of the scipy comparisons: the same filter to rounding.
    differences = [float(line) for line in printed.getvalue().split()]
    assert len(differences) == 4 and max(differences) < 1e-12
