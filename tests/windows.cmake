# The Windows tests, run under Wine by scripts/test-windows on an X server of its own.
