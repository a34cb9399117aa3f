// The kavoMacService bundle's C interface lands here.
