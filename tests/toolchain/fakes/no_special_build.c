/* A version block with the product version alone, without a class identifier. */
__attribute__((used, section(".zelvo_version"), aligned(1)))
static const char zelvo_version_block[] = "ProductVersion\0" "4, 0, 0, 7\0";
