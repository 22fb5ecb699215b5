// Random numbers for the evolution engine.
