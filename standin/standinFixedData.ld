/* Added to the default MinGW linker script (INSERT): one zero-filled section, right after the
   sections before .bss so the image stays contiguous, holding the random value at 0x00B31EA4
   and the stage at 0x00BFB8D8. The image below it must stay smaller than 7 MiB. */
SECTIONS
{
  __mirelund_game_base = ALIGN(__section_alignment__);
  .mlgame __mirelund_game_base :
  {
    . = 0x00B31EA4 - __mirelund_game_base;
    *standinRandCell*(.bss .bss.*)
    . = 0x00BFB8D8 - __mirelund_game_base;
    *standinStageCell*(.bss .bss.*)
  }
}
INSERT BEFORE .bss;
