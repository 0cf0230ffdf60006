// Gives the memory that ended connections freed back to the system. The connection
// workers allocate from allocator arenas of their own, and the allocator keeps what
// is freed there for later; so request floods from many
// addresses would leave the process tens of megabytes larger for good, although
// nothing stays allocated. The receiver calls it from its tick after connections ended.
#pragma once

namespace localsend {

void releaseFreedMemory();

}  // namespace localsend
