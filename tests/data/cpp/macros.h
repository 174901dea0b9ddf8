/* Defines a cutting move that takes its feed from another macro. */
#define FEED 0.25
/* CUT(1, 2) gives G01 X 1 Z 2 F 0.25. */
#define CUT(x, z) G01 X x Z z F FEED
