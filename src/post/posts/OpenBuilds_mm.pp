+ ================================================================
+ OpenBuilds (mm) (*.gcode)
+ For OpenBuilds (grbl based) controllers: spindle on with M3 and off with M5,
+ arcs with incremental I and J, and tool changes with M6.
+ ================================================================

POST_NAME = "OpenBuilds (mm) (*.gcode)"
FILE_EXTENSION = "gcode"
UNITS = "MM"
LINE_ENDING = "[13][10]"
RAPID_RATE = 3000

+ SPINUP_TIME: how many seconds the program waits after it starts the
+ spindle (at the start of the file and after every tool change);
+ 0 means no wait.
SPINUP_TIME = 8

+ Variables:  VAR NAME = [id|flags|prefix|format|multiplier]
+ flags: A = always output,  C = output only when the value changed
+ format m.n = at least m integer digits, n decimals

VAR LINE_NUMBER = [N|A|N|1.0]
VAR SPINDLE_SPEED = [S|A|S|1.0]
VAR POWER = [P|A|P|1.0]
VAR FEED_RATE = [F|A|F|1.1]
VAR PLUNGE_RATE = [FP|A|F|1.1]
VAR CUT_RATE = [FC|A|F|1.1]
VAR X_POSITION = [X|C|X|1.4]
VAR Y_POSITION = [Y|C|Y|1.4]
VAR Z_POSITION = [Z|C|Z|1.4]
VAR ARC_CENTRE_I_INC_POSITION = [I|A|I|1.4]
VAR ARC_CENTRE_J_INC_POSITION = [J|A|J|1.4]
VAR ARC_CENTRE_I_ABS_POSITION = [IA|A|I|1.4]
VAR ARC_CENTRE_J_ABS_POSITION = [JA|A|J|1.4]
VAR ARC_RADIUS = [R|A|R|1.4]
VAR ARC_MID_X = [XM|A|X|1.4]
VAR ARC_MID_Y = [YM|A|Y|1.4]
VAR ARC_MID_Z = [ZM|A|Z|1.4]
VAR ARC_START_X = [XS|A|X|1.4]
VAR ARC_START_Y = [YS|A|Y|1.4]
VAR ARC_ANGLE = [ANG|A||1.4]
VAR X_HOME_POSITION = [XH|A|X|1.4]
VAR Y_HOME_POSITION = [YH|A|Y|1.4]
VAR Z_HOME_POSITION = [ZH|A|Z|1.4]
VAR SAFE_Z_HEIGHT = [SAFEZ|A|Z|1.4]
VAR TOOL_NUMBER = [T|A||1.0]
VAR PREVIOUS_TOOL_NUMBER = [TP|A||1.0]
VAR SPINUP_TIME = [SPINUP|A|P|1.1]
VAR DWELL = [DWELL|A|P|1.2]
VAR X_LENGTH = [XLENGTH|A||1.4]
VAR Y_LENGTH = [YLENGTH|A||1.4]
VAR Z_LENGTH = [ZLENGTH|A||1.4]
VAR X_MIN = [XMIN|A||1.4]
VAR Y_MIN = [YMIN|A||1.4]
VAR Z_MIN = [ZMIN|A||1.4]
VAR X_MAX = [XMAX|A||1.4]
VAR Y_MAX = [YMAX|A||1.4]
VAR Z_MAX = [ZMAX|A||1.4]
VAR X_ORIGIN_POS = [X_ORIGIN_POS|A||1.4]
VAR Y_ORIGIN_POS = [Y_ORIGIN_POS|A||1.4]

+ Start of file
begin HEADER
"(Torlen - [POST_NAME])"
"(File: [FILE_NAME])"
"(Created: [DATE] [TIME])"
"(Material: [XLENGTH] x [YLENGTH] x [ZLENGTH] mm, Z zero at [Z_ORIGIN])"
"(Home: [XH] [YH] [ZH], safe [SAFEZ])"
"(Toolpath: [TOOLPATHS_OUTPUT])"
"(Tool: [TOOLS_USED])"
"G21"
"G90"
"G17"
"G0[ZH]"
"G0[XH][YH]"
"M3[S]"
"G4[SPINUP]"

+ Start of every toolpath
begin NEW_SEGMENT
"([TOOLPATH_NAME])"
"(Tool: [TOOL_NAME])"
"M3[S]"

+ Tool change
begin TOOLCHANGE
"M5"
"G0[ZH]"
"(Change tool to T[T] : [TOOL_NAME])"
"M6T[T]"

+ Spin-up pause after a tool change
begin TOOLCHANGE_DWELL
"G4[SPINUP]"

+ Rapid moves
begin RAPID_MOVE
"G0[X][Y][Z]"

+ The first feed move of a series, and the feed moves after it
begin FIRST_FEED_MOVE
"G1[X][Y][Z][F]"

begin FEED_MOVE
"G1[X][Y][Z]"

+ Plunge and retract
begin PLUNGE_MOVE
"G1[X][Y][Z][FP]"

begin RETRACT_MOVE
"G0[X][Y][Z]"

+ Arcs, the centre relative to the arc's start point
begin FIRST_CW_ARC_MOVE
"G2[X][Y][Z][I][J][F]"

begin CW_ARC_MOVE
"G2[X][Y][Z][I][J]"

begin FIRST_CCW_ARC_MOVE
"G3[X][Y][Z][I][J][F]"

begin CCW_ARC_MOVE
"G3[X][Y][Z][I][J]"

+ Dwell at the bottom of a drilled hole
begin DWELL_MOVE
"G4[DWELL]"

+ End of file
begin FOOTER
"G0[ZH]"
"G0[XH][YH]"
"M5"
"M30"
