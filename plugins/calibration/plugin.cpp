// The ChromasetPlugin plug-in; its builder and createPlugin land here.
