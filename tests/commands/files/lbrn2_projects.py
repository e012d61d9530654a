# LightBurn projects for the import tests, written with xml.etree as a LightBurn project is laid
# out: lbrn2_projects.py OUT writes a project with a Scan+Cut layer holding a Cut sub-layer, a
# Cut layer with tabs on and the cut-order options.
import sys
import xml.etree.ElementTree as ET


def value(parent, name, v):
    ET.SubElement(parent, name, Value=str(v))


root = ET.Element("LightBurnProject", AppVersion="1.4.00", FormatVersion="1")
prefs = ET.SubElement(root, "UIPrefs")
value(prefs, "Optimize_ReduceTravel", 1)
value(prefs, "Optimize_InnerToOuter", 1)

fill = ET.SubElement(root, "CutSetting", type="Scan+Cut")
for name, v in (("index", 0), ("name", "Engrave"), ("priority", 1), ("interval", 0.25),
                ("maxPower", 35), ("speed", 100)):
    value(fill, name, v)
line = ET.SubElement(fill, "SubLayer", type="Cut")
value(line, "index", 0)
value(line, "maxPower", 80)

cut = ET.SubElement(root, "CutSetting", type="Cut")
for name, v in (("index", 5), ("name", "Outline"), ("priority", 0), ("tabsEnabled", 1),
                ("tabCount", 4), ("numPasses", 2)):
    value(cut, name, v)

ellipse = ET.SubElement(root, "Shape", Type="Ellipse", CutIndex="0", Rx="15", Ry="10")
ET.SubElement(ellipse, "XForm").text = "1 0 0 1 80 60"
for x, y in ((40, 40), (120, 40)):
    rect = ET.SubElement(root, "Shape", Type="Rect", CutIndex="5", W="30", H="20", Cr="0")
    ET.SubElement(rect, "XForm").text = "1 0 0 1 %d %d" % (x, y)
ET.ElementTree(root).write(sys.argv[1], xml_declaration=True, encoding="UTF-8")
