# Option framework, option table, command-line processing and finalisation.
