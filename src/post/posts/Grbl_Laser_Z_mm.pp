+ ================================================================
+ Grbl Laser with Z (mm) (*.gcode)
+ For grbl 1.1 in laser mode ($32=1). M4 keeps the beam off during
+ rapids and scales the power with the feed. The power is the S word
+ of every burning move (0 to 1000 for 0 to 100 %). Moves carry Z.
+ ================================================================

POST_NAME = "Grbl Laser with Z (mm) (*.gcode)"
FILE_EXTENSION = "gcode"
UNITS = "MM"
LASER_SUPPORT = "YES"
LINE_ENDING = "[13][10]"
RAPID_RATE = 6000

+ Variables:  VAR NAME = [id|flags|prefix|format|multiplier]
+ flags: A = always output,  C = output only when the value changed
+ format m.n = at least m integer digits, n decimals

VAR POWER = [P|A|S|1.0|10.0]
VAR FEED_RATE = [F|A|F|1.1]
VAR PLUNGE_RATE = [FP|A|F|1.1]
VAR CUT_RATE = [FC|A|F|1.1]
VAR X_POSITION = [X|C|X|1.3]
VAR Y_POSITION = [Y|C|Y|1.3]
VAR Z_POSITION = [Z|C|Z|1.3]
VAR ARC_CENTRE_I_INC_POSITION = [I|A|I|1.3]
VAR ARC_CENTRE_J_INC_POSITION = [J|A|J|1.3]
VAR X_HOME_POSITION = [XH|A|X|1.3]
VAR Y_HOME_POSITION = [YH|A|Y|1.3]
VAR Z_HOME_POSITION = [ZH|A|Z|1.3]
VAR X_LENGTH = [XLENGTH|A||1.3]
VAR Y_LENGTH = [YLENGTH|A||1.3]

+ Start of file
begin HEADER
"(Torlen - [POST_NAME])"
"(File: [FILE_NAME])"
"(Created: [DATE] [TIME])"
"(Material: [XLENGTH] x [YLENGTH] mm)"
"(Toolpath: [TOOLPATHS_OUTPUT])"
"G21"
"G90"
"G17"
"M4 S0"

+ Start of every toolpath
begin NEW_SEGMENT
"(Toolpath: [TOOLPATH_NAME] - [TOOL_NAME])"

+ Rapid moves: the beam is off
begin RAPID_MOVE
"G0[X][Y][Z]"

+ Burning moves: the first of a series carries the feed
begin FIRST_FEED_MOVE
"G1[X][Y][Z][P][F]"

begin FEED_MOVE
"G1[X][Y][Z][P]"

+ Arcs, the centre relative to the arc's start point
begin FIRST_CW_ARC_MOVE
"G2[X][Y][I][J][P][F]"

begin CW_ARC_MOVE
"G2[X][Y][I][J][P]"

begin FIRST_CCW_ARC_MOVE
"G3[X][Y][I][J][P][F]"

begin CCW_ARC_MOVE
"G3[X][Y][I][J][P]"

+ End of file
begin FOOTER
"M5 S0"
"G0[ZH]"
"G0[XH][YH]"
"M30"
