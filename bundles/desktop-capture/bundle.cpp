// The kavoDesktopCapture bundle's C interface lands here.
