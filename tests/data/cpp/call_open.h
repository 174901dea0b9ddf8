x
f(1,
