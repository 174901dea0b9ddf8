/*
 * Gives its line only while G_H is undefined, then defines it.
 */
#ifndef G_H
#define G_H
guarded
#endif
