+ ================================================================
+ Laser M3 / M5 (mm) (*.nc)
+ For controllers without a laser mode: the beam is switched with M3
+ (on, with the power as S) and M5 (off) around every burn, so that
+ rapids never fire. No Z moves.
+ ================================================================

POST_NAME = "Laser M3 / M5 (mm) (*.nc)"
FILE_EXTENSION = "nc"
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
VAR ARC_CENTRE_I_INC_POSITION = [I|A|I|1.3]
VAR ARC_CENTRE_J_INC_POSITION = [J|A|J|1.3]
VAR X_HOME_POSITION = [XH|A|X|1.3]
VAR Y_HOME_POSITION = [YH|A|Y|1.3]

+ Start of file
begin HEADER
"(Torlen - [POST_NAME])"
"(File: [FILE_NAME])"
"(Created: [DATE] [TIME])"
"(Toolpath: [TOOLPATHS_OUTPUT])"
"G21"
"G90"
"G17"
"M5"

+ Start of every toolpath
begin NEW_SEGMENT
"(Toolpath: [TOOLPATH_NAME] - [TOOL_NAME])"

+ The beam: on before a burn, a new power, off before a rapid
begin JET_TOOL_ON
"M3[P]"

begin JET_TOOL_POWER
"M3[P]"

begin JET_TOOL_OFF
"M5"

+ Rapid moves
begin RAPID_MOVE
"G0[X][Y]"

+ Burning moves: the first of a series carries the feed
begin FIRST_FEED_MOVE
"G1[X][Y][F]"

begin FEED_MOVE
"G1[X][Y]"

+ Arcs, the centre relative to the arc's start point
begin FIRST_CW_ARC_MOVE
"G2[X][Y][I][J][F]"

begin CW_ARC_MOVE
"G2[X][Y][I][J]"

begin FIRST_CCW_ARC_MOVE
"G3[X][Y][I][J][F]"

begin CCW_ARC_MOVE
"G3[X][Y][I][J]"

+ End of file
begin FOOTER
"M5"
"G0[XH][YH]"
"M30"
