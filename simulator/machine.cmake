# The machine builder and the stand-in tools are added here.
