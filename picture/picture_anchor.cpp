// Library anchor until the subsystem's first file lands.
