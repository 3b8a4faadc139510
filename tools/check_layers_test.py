#!/usr/bin/env python3
"""The layer check on small fixture trees: a sound tree passes, and each kind
of bad include, a file the list lacks and a name no file bears is caught,
with the file and line named."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

ARCHITECTURE = """# Architecture

## The embedded backend's files

```
cloud/    a folder list, not the layer list
```

```cloud-layers
errors.h          the bottom layer
rows.{h,cpp}      uses errors
  (a continued description)
live.{h,cpp}, documents.{h,cpp}   one layer of two
backend.{h,cpp}   the top
```
"""

# A sound tree: every include goes down, a source includes its own header.
SOUND = {
    "docs/architecture.md": ARCHITECTURE,
    "common/status.h": "#include <string>\n",
    "common/reply.h": '#include "common/status.h"\n',
    "cloud/errors.h": '#include "common/status.h"\n#include <string>\n',
    "cloud/rows.h": '#include "cloud/errors.h"\n',
    "cloud/rows.cpp": '#include "cloud/rows.h"\n',
    "cloud/live.h": '#include "cloud/rows.h"\n',
    "cloud/live.cpp": '#include "cloud/live.h"\n#include "cloud/errors.h"\n',
    "cloud/documents.h": '#include "cloud/rows.h"\n',
    "cloud/documents.cpp": '#include "cloud/documents.h"\n',
    "cloud/backend.h": "#include <memory>\n",
    "cloud/backend.cpp": '#include "cloud/backend.h"\n#include "cloud/live.h"\n#include "cloud/documents.h"\n',
    "cloud/CMakeLists.txt": "add_library(x)\n",
    "src/main/host_config.h": "",
    "src/main/bridge/envelope.h": "",
    "tools/cloud_client.h": "",
}


def run(changes):
    with tempfile.TemporaryDirectory() as root:
        files = dict(SOUND)
        files.update(changes)
        for rel, text in files.items():
            if text is None:
                continue
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return check_layers.check(root)


class LayerCheck(unittest.TestCase):
    def test_sound_tree_passes(self):
        self.assertEqual(run({}), [])

    def test_faults_are_caught(self):
        # (what, changed files, text every fault line must hold, in order)
        cases = [
            ("an include up the list", {"cloud/rows.h": '#include "cloud/errors.h"\n#include "cloud/backend.h"\n'},
             ["cloud/rows.h:2: includes cloud/backend.h"]),
            ("an include of a file on the same line",
             {"cloud/live.cpp": '#include "cloud/live.h"\n#include "cloud/documents.h"\n'},
             ["cloud/live.cpp:2: includes cloud/documents.h"]),
            ("a header including its own source's neighbour upward",
             {"cloud/errors.h": '#include "cloud/rows.h"\n'}, ["cloud/errors.h:1: includes cloud/rows.h"]),
            ("the bridge, by its include path", {"cloud/rows.cpp": '#include "cloud/rows.h"\n#include "bridge/envelope.h"\n'},
             ["cloud/rows.cpp:2: includes bridge/envelope.h (src/main/bridge/envelope.h)"]),
            ("the bridge in angle brackets", {"cloud/backend.h": "#include <bridge/envelope.h>\n"},
             ["cloud/backend.h:1: includes bridge/envelope.h"]),
            ("the host's configuration", {"cloud/errors.h": '  #  include "host_config.h"\n'},
             ["cloud/errors.h:1: includes host_config.h (src/main/host_config.h)"]),
            ("the tools", {"cloud/backend.cpp": '#include "tools/cloud_client.h"\n'},
             ["cloud/backend.cpp:1: includes tools/cloud_client.h"]),
            ("shared code using the backend", {"common/reply.h": '#include "cloud/errors.h"\n'},
             ["common/reply.h:1: common/ includes cloud/errors.h"]),
            ("shared code using the host", {"common/status.h": '#include "src/main/host_config.h"\n'},
             ["common/status.h:1: includes src/main/host_config.h"]),
            ("a file the list lacks", {"cloud/extra.h": "\n"}, ["cloud/extra.h: not in the layer list"]),
            ("a listed file that is gone", {"cloud/documents.cpp": None},
             ["lists cloud/documents.cpp, which does not exist"]),
            ("no layer list", {"docs/architecture.md": "# Architecture\n"}, ["no layer list"]),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                faults = run(changes)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, want in zip(faults, expected):
                    self.assertIn(want, fault)

    def test_command_exits_nonzero_on_a_fault(self):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in SOUND.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            sys.argv = ["check_layers.py", root]
            self.assertEqual(check_layers.main(), 0)
            with open(os.path.join(root, "cloud/rows.h"), "a", encoding="utf-8") as f:
                f.write('#include "cloud/live.h"\n')
            self.assertEqual(check_layers.main(), 1)


if __name__ == "__main__":
    unittest.main()
