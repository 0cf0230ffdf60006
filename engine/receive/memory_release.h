// Gives the memory that ended connection threads freed back to the system. Every
// short-lived connection thread allocates from an allocator arena of its own, and the
// allocator keeps what is freed there for later; so request floods from many
// addresses would leave the process tens of megabytes larger for good, although
// nothing stays allocated. The receiver calls it from its tick after connections ended.
#pragma once

namespace localsend {

void releaseFreedMemory();

}  // namespace localsend
