// The precompiled headers' host: nothing of its own.
