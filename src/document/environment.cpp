// The environment model.
