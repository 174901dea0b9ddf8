/* Gives one line and includes nothing, which ends an include_next chain. */
second
