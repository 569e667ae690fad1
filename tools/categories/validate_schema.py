#!/usr/bin/env python3
"""Validates a category file against its JSON Schema: validate_schema.py SCHEMA FILE."""
import json
import sys

try:
    from jsonschema import Draft202012Validator
except ImportError:
    print("schema check skipped: python3-jsonschema is not installed")
    sys.exit(0)

with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
with open(sys.argv[2], encoding="utf-8") as f:
    doc = json.load(f)
Draft202012Validator.check_schema(schema)
errors = sorted(Draft202012Validator(schema).iter_errors(doc), key=lambda e: list(map(str, e.path)))
for e in errors:
    print(f"{sys.argv[2]}: /{'/'.join(map(str, e.path))}: {e.message}")
sys.exit(1 if errors else 0)
