"""Imports the module and tells which build it is."""

import tessel_core

print(tessel_core.build_info)
