// The Tessaly plug-in; its builder and createPlugin land here.
