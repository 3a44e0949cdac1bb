#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints every value of the controller, group by group, as the pages name them."""
import kavrel


def main() -> None:
    titles = {group.id: group.title for group in kavrel.CATALOGUE.groups}
    with kavrel.Link():
        for group, values in kavrel.status().items():
            print(titles[group])
            for key, value in values.items():
                print(f"  {key:22} {value.get('text', value.get('error', value.get('unavailable')))}")


if __name__ == "__main__":
    main()
