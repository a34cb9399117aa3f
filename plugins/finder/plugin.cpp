// The Orlinde plug-in; its builder and createPlugin land here.
