/* The launcher's resources go behind every other section, base relocations
   included, so that zki package can write a package's icon and version
   information into a resource section that grows at the image's end,
   without moving any other section. The linker's own script stays in force;
   this only places .rsrc after .reloc. */
SECTIONS
{
  .rsrc ALIGN(__section_alignment__) : { *(.rsrc) *(SORT(.rsrc$*)) }
}
INSERT AFTER .reloc;
