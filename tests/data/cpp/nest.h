#import "err.h"
