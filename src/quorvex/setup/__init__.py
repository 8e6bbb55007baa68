"""Notebook set-up: the user's namespace and the DataFrame display hook."""
