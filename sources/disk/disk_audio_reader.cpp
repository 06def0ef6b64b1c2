// The disk audio reader.
