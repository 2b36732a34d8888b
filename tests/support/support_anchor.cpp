// Library anchor until the first helper lands.
