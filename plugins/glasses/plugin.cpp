// The VeyraUserInterfacePlugin plug-in; its builder and createPlugin land here.
