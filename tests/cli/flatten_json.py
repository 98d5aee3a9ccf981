"""Reads one JSON object from standard input, strictly (a single line, one
object, no NaN or Infinity constants, no repeated keys), and prints its leaves
one a line as PATH=VALUE: channels.R.rms=0.25, overall.max_at.0=1. Values are
JSON texts; numbers in the shortest form that reads back as the same double."""
import json
import sys


def refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"repeated key in {keys}")
    return dict(pairs)


def leaves(path, value):
    if isinstance(value, dict):
        for key, item in value.items():
            yield from leaves(f"{path}.{key}" if path else key, item)
    elif isinstance(value, list):
        for index, item in enumerate(value):
            yield from leaves(f"{path}.{index}", item)
    else:
        yield path, json.dumps(value)


text = sys.stdin.read()
if not text.endswith("\n") or text.count("\n") != 1:
    sys.exit("expected one line")
document = json.loads(text, parse_constant=refuse_constant, object_pairs_hook=unique_keys)
if not isinstance(document, dict):
    sys.exit("expected an object")
for path, value in leaves("", document):
    print(f"{path}={value}")
