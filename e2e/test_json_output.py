"""`tavix-db info/check/keys --json` read with Python's json module, on a reference table and
index and on damaged copies of them: the documented fields, their types, and the exit codes."""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ARGS = harness.parse_args()
REFERENCE = os.path.join(ARGS.source or ".", "testdata", "reference")
# types.dbf: 40 records of 354 bytes after a header of 322; typ_c.ntx: its index on UPPER(C10).
HEADER, RECORD = 322, 354
PROBLEM_FIELDS = {"file", "offset", "kind", "warning", "message"}
KINDS = {"journal", "header", "size", "record-count", "read", "record", "field", "memo",
         "memo-file", "repeat", "incomplete", "index-structure", "index-records"}


class JsonOutput(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="tavix-json-")
        self.addCleanup(shutil.rmtree, self.data, True)
        for name in ("types.dbf", "types.dbt", "typ_c.ntx"):
            shutil.copy(os.path.join(REFERENCE, name), self.data)

    def run_json(self, *args, code=0):
        r = harness.run_tool(ARGS.tavix_db, self.data, *args, "--json")
        self.assertEqual(r.returncode, code, r.stderr)
        return [json.loads(line) for line in r.stdout.splitlines()]

    def damage(self, name, offset, data):
        with open(os.path.join(self.data, name), "r+b") as f:
            f.seek(offset)
            f.write(data)

    def assert_problems(self, problems):
        for p in problems:
            self.assertEqual(set(p), PROBLEM_FIELDS, p)
            self.assertIn(p["kind"], KINDS)
            self.assertTrue(p["offset"] is None or isinstance(p["offset"], int), p)
            self.assertIsInstance(p["message"], str)
            self.assertIsInstance(p["warning"], bool)

    def test_info(self):
        [info] = self.run_json("info", "types")
        self.assertEqual(info["table"], "types.dbf")
        self.assertEqual((info["version"], info["records"], info["header_records"]), (0x83, 40, 40))
        self.assertEqual((info["header_length"], info["record_length"]), (HEADER, RECORD))
        self.assertEqual(info["memo_file"], "types.dbt")
        self.assertIsInstance(info["deleted"], int)
        self.assertRegex(info["updated"], r"^\d{4}-\d\d-\d\d$")
        self.assertEqual(set(info["fields"][0]), {"name", "type", "length", "decimals", "offset"})
        self.assertEqual(sum(f["length"] for f in info["fields"]) + 1, RECORD)
        # A header that cannot be read: damage, told on standard error alone.
        self.damage("types.dbf", 0, b"\x8b")
        self.assertEqual(self.run_json("info", "types", code=1), [])

    def test_check_sound_and_damaged(self):
        table, index = self.run_json("check", "types", "typ_c.ntx")
        self.assertEqual((table["type"], table["file"], table["ok"]), ("table", "types.dbf", True))
        self.assertEqual((table["records"], table["problem_count"], table["problems"]), (40, 0, []))
        self.assertEqual((index["type"], index["ok"], index["problems"]), ("index", True, []))
        self.assertEqual((index["key"], index["keys"]), ("Upper( C10 )", 40))
        self.assertIsInstance(index["notes"], list)

        self.damage("types.dbf", 4, b"\x63")                      # record count 99
        self.damage("types.dbf", HEADER + RECORD, b"#")           # deletion flag of record 2
        self.damage("typ_c.ntx", 1024 + 200, b"\xff" * 60)
        table, index = self.run_json("check", "types", "typ_c.ntx", code=1)
        self.assertFalse(table["ok"])
        self.assert_problems(table["problems"])
        self.assertEqual(table["problem_count"], len(table["problems"]))
        got = {(p["kind"], p["offset"]) for p in table["problems"]}
        self.assertLessEqual({("record-count", 4), ("record", HEADER + RECORD)}, got)
        self.assertFalse(index["ok"])
        self.assert_problems(index["problems"])
        self.assertEqual({p["kind"] for p in index["problems"]}, {"index-structure"})

    def test_keys(self):
        [alone] = self.run_json("keys", "typ_c.ntx")
        [through] = self.run_json("keys", "typ_c.ntx", "--table", "types")
        self.assertEqual((alone["table"], through["table"]), (None, "types"))
        self.assertTrue(alone["ok"] and through["ok"])
        self.assertEqual(len(alone["keys"]), 40)
        self.assertEqual(alone["keys"], through["keys"])
        self.assertEqual(sorted(k["record"] for k in alone["keys"]), list(range(1, 41)))
        # Keys hold bytes: Latin-1 gives them back, 10 bytes each.
        self.assertTrue(all(len(k["key"].encode("latin-1")) == 10 for k in alone["keys"]))
        self.damage("typ_c.ntx", 1024 + 200, b"\xff" * 60)
        [damaged] = self.run_json("keys", "typ_c.ntx", code=1)
        self.assertFalse(damaged["ok"])
        self.assertTrue(damaged["problems"] and all(isinstance(p, str) for p in damaged["problems"]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
