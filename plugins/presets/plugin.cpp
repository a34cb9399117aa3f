// The Pellora plug-in; its builder and createPlugin land here.
