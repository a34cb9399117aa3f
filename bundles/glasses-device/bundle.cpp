// The kavoVeyra bundle's C interface lands here.
