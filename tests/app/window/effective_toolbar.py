"""The toolbar as shown, modelled from its rule: the saved order (the default when empty) with
separators kept and only the first of each command that is not hidden; then every other command
not hidden, in the registry's order, put before the first command that follows it in the default
order and is in the list, else at the end. Reads the cases' JSON file, prints the lists."""

import json
import sys


def shown(registry, default, order, hidden):
    out = []
    for entry in order or default:
        if entry == "|":
            out.append(entry)
        elif entry in registry and entry not in hidden and entry not in out:
            out.append(entry)
    for command in registry:
        if command in out or command in hidden:
            continue
        later = [c for c in default[default.index(command) + 1:] if c != "|" and c in out]
        if later:
            out.insert(out.index(later[0]), command)
        else:
            out.append(command)
    return out


def main():
    with open(sys.argv[1]) as f:
        model = json.load(f)
    print(json.dumps([shown(model["registry"], model["default"], c["order"], c["hidden"])
                      for c in model["cases"]]))


if __name__ == "__main__":
    main()
