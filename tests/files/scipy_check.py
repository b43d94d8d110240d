"""Cross-check of binary matrix files with SciPy's reader and writer.

  scipy_check.py check DIR   loads the files the matrix-file tests wrote into
                             DIR and compares them with values computed here
  scipy_check.py write DIR   writes DIR/scipy.mat for the tests to read

Exit code 0 when everything matches, 1 on a mismatch, 77 when SciPy is
missing. The values follow the same formulas as tests/files/test_amat_scipy.cpp.
"""

import os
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


def integer_value(i, j):
    return (10 * i + j) * (1 if (i + j) % 2 == 0 else -1)


def real_value(i, j):
    return np.float32(0.25 * (10 * i + j) + 0.1)


def double_value(i, j):
    return 1.0 / (1 + 10 * i + j)


def grid(shape, value, dtype):
    return np.array([[value(i, j) for j in range(shape[1])] for i in range(shape[0])], dtype=dtype)


def char_grid(rows, pad=" "):
    """Rows stored untransposed: a zero byte right after a shorter row's text,
    then the pad; loadmat shows the zero byte as an empty character."""
    width = max(len(r) for r in rows)
    return [[r[j] if j < len(r) else ("" if j == len(r) else pad) for j in range(width)] for r in rows]


def transposed_char_grid(rows, pad=" "):
    """Rows stored transposed: each row a file column, padded, no zero byte."""
    width = max(len(r) for r in rows)
    return [[(r + pad * width)[k] for r in rows] for k in range(width)]


def same(what, loaded, expected):
    expect(f"{what}: dtype {loaded.dtype} != {expected.dtype}", loaded.dtype == expected.dtype)
    expect(f"{what}: shape {loaded.shape} != {expected.shape}", loaded.shape == expected.shape)
    if loaded.shape == expected.shape:
        expect(f"{what}: values\n{loaded}\n!=\n{expected}", np.array_equal(loaded, expected))


def same_chars(what, loaded, rows):
    expect(f"{what}: {loaded.tolist()} != {rows}", loaded.tolist() == rows)


def load(path):
    return sio.loadmat(path, chars_as_strings=False)


def check(folder):
    numeric = {
        "i": grid((2, 3), integer_value, np.int32),
        "f": grid((3, 2), real_value, np.float32),
        "d": grid((2, 2), double_value, np.float64),
        "rf": grid((2, 3), real_value, np.float32),
        "rd": grid((3, 2), double_value, np.float64),
    }
    rows = ["ab", "c", "hello"]

    normal = load(os.path.join(folder, "normal.mat"))
    for name, expected in numeric.items():
        same(f"normal {name}", normal[name], expected)
    same_chars("normal c", normal["c"], char_grid(rows))

    # Stored transposed, as SciPy sees it; the class matrix alone is not.
    trans = load(os.path.join(folder, "trans.mat"))
    for name, expected in numeric.items():
        same(f"trans {name}", trans[name], expected.T)
    same_chars("trans c", trans["c"], transposed_char_grid(rows))
    same_chars("trans Aclass", trans["Aclass"],
               char_grid(["Atrajectory", "1.1", "transposed", "binTrans"]))

    result = load(os.path.join(folder, "result.mat"))
    same_chars("result Aclass", result["Aclass"], char_grid(["Atrajectory", "1.1", " ", "binTrans"]))
    # Every matrix but the class matrix is stored transposed.
    same_chars("result name", result["name"], transposed_char_grid(["Time", "Twice"]))
    same_chars("result description", result["description"],
               transposed_char_grid(["Time in seconds", "Two times the time"]))
    same("result dataInfo", result["dataInfo"], np.array([[0, 1, 0, -1], [2, 2, 0, -1]], np.int32).T)
    same("result data_1", result["data_1"], np.array([[0.0, 1e-9]], np.float32))
    times = np.array([0.0, 0.5, 1.0, 1.5], np.float32)
    same("result data_2", result["data_2"], np.array([times, 2 * times], np.float32))


def write(folder):
    sio.savemat(
        os.path.join(folder, "scipy.mat"),
        {
            "d": np.array([[10 * i + j + 0.5 for j in range(2)] for i in range(3)], np.float64),
            "f": np.array([[0.25 * (10 * i + j) for j in range(3)] for i in range(2)], np.float32),
            "i": np.array([[1, -2], [30, -40000]], np.int32),
            "c": np.array(["abc", "de"]),
            "z": np.array([[1 + 2j, 3 - 4j]]),
            "after": np.array([[7.0]]),
            "e": np.zeros((0, 3)),
        },
        format="4",
    )


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("check", "write"):
        print(__doc__)
        sys.exit(2)
    (check if sys.argv[1] == "check" else write)(sys.argv[2])
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)
