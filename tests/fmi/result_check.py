"""Cross-check of a result file of internal result generation with SciPy.

  result_check.py FILE T0 T1 ...   loads FILE and compares its matrices with
                                   a result file that holds the time only,
                                   at the times T0, T1, ... (its rows)

Exit code 0 when everything matches, 1 on a mismatch, 77 when SciPy is
missing.
"""

import sys

try:
    import numpy as np
    import scipy.io as sio
except ImportError:
    sys.exit(77)

failures = []


def expect(what, condition):
    if not condition:
        failures.append(what)


def text(chars):
    """A row of characters as a text, without the zero bytes and blanks
    that pad it."""
    return "".join(c for c in chars if c not in ("", "\0")).rstrip()


def check(path, times):
    loaded = sio.loadmat(path, chars_as_strings=False)
    # The class matrix is stored row by row, the others transposed: SciPy
    # shows a signal's text as a column and the rows of "data_2" as columns.
    expect(f"Aclass {loaded['Aclass'].tolist()}",
           [text(r) for r in loaded["Aclass"]] == ["Atrajectory", "1.1", "", "binTrans"])
    expect(f"name {loaded['name'].tolist()}", text(loaded["name"][:, 0]) == "Time")
    expect(f"description {loaded['description'].tolist()}",
           text(loaded["description"][:, 0]) == "Time in seconds")
    info = loaded["dataInfo"]
    expect(f"dataInfo {info.dtype} {info.tolist()}",
           info.dtype == np.int32 and info.tolist() == [[0], [1], [0], [-1]])
    first = loaded["data_1"]
    expect(f"data_1 {first.dtype} {first.tolist()}",
           first.dtype == np.float32 and first.shape == (1, 2)
           and first[0, 0] == np.float32(times[0]) and first[0, 1] == np.float32(1e-9))
    rows = loaded["data_2"]
    expected = np.array([times], dtype=np.float32)
    expect(f"data_2 {rows.dtype} {rows.tolist()} != {expected.tolist()}",
           rows.dtype == np.float32 and rows.shape == expected.shape
           and np.array_equal(rows, expected))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    check(sys.argv[1], [float(t) for t in sys.argv[2:]])
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)
